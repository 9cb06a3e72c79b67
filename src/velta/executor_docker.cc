#include "velta/executor_docker.h"

namespace velta {

std::string docker_image(const Json& execution, Env& env) {
  if (execution.is_object()) {
    auto found = execution.find("image");
    if (found != execution.end() && !found->is_null()) {
      if (!found->is_string()) {
        throw TypeError("The execution option `image` must be a text, not " +
                        std::string(json_kind_name(*found)) + ".");
      }
      if (!found->get_ref<const std::string&>().empty()) return found->get<std::string>();
    }
  }
  std::string configured = env.get_env("CORVANE_DOCKER_IMAGE").value_or("");
  if (configured.find_first_not_of(" \t\n") == std::string::npos) {
    throw ValueError(
        "Run mode docker needs a container image: set `image` in the skill's execution "
        "options or the environment variable CORVANE_DOCKER_IMAGE.");
  }
  return configured;
}

std::vector<std::string> docker_run_argv(const std::filesystem::path& case_dir,
                                         const std::string& image,
                                         const std::filesystem::path& script) {
  const std::string dir = case_dir.string();
  // docker takes the first ':' of -v as the end of the host path.
  if (dir.find(':') != std::string::npos) {
    throw ValueError("Case directory " + dir +
                     " cannot be mounted into a container: its path contains ':'.");
  }
  return {"docker", "run", "--rm", "-v", dir + ":" + dir, "-w", dir, image,
          "bash", script.string()};
}

}  // namespace velta
