// Run mode docker: which image a skill runs in and the `docker run` command
// line that runs a case's script inside it.
//
// The case directory is mounted at its own path and used as the working
// directory, so paths inside the case mean the same inside and outside the
// container; --rm leaves no stopped container behind.

#ifndef VELTA_EXECUTOR_DOCKER_H_
#define VELTA_EXECUTOR_DOCKER_H_

#include <filesystem>
#include <string>
#include <vector>

#include "velta/env.h"
#include "velta/json.h"

namespace velta {

// The image named by `image` in the skill's execution options, else by
// CORVANE_DOCKER_IMAGE. Throws ValueError when neither names one, TypeError
// when `image` is not a text.
VELTA_EXPORT std::string docker_image(const Json& execution, Env& env);

// docker run --rm -v <case_dir>:<case_dir> -w <case_dir> <image> bash <script>
VELTA_EXPORT std::vector<std::string> docker_run_argv(const std::filesystem::path& case_dir,
                                                      const std::string& image,
                                                      const std::filesystem::path& script);

}  // namespace velta

#endif  // VELTA_EXECUTOR_DOCKER_H_
