#include "corvane/utilities/lhs_samples.h"

#include "corvane/base/lhs.h"

namespace corvane {

using velta::Json;

std::string lhs_output_file(const std::string& sample_name) {
  return sample_name + "/" + kTrainingSamplesFile;
}

std::string lhs_sample_file_text(int64_t n_samples, const Json& parameters,
                                 const Json& samples) {
  Json document = Json::object();
  velta::append_member(document, "sampling_method", "lhs");
  velta::append_member(document, "n_samples", n_samples);
  velta::append_member(document, "seed", lhs::kSeed);
  velta::append_member(document, "parameter_bounds", parameters);
  velta::append_member(document, "samples", samples);
  return velta::dump_json(document) + "\n";
}

Json lhs_utility_entry(const std::string& created_at, const Json& parameter_bounds_as_passed,
                       int64_t n_samples, const std::string& output_file) {
  Json entry = Json::object();
  velta::append_member(entry, "operation", kLhsOperation);
  velta::append_member(entry, "created_at", created_at);
  velta::append_member(entry, "parameter_bounds", parameter_bounds_as_passed);
  velta::append_member(entry, "n_samples", n_samples);
  velta::append_member(entry, "seed", lhs::kSeed);
  velta::append_member(entry, "output_file", output_file);
  return entry;
}

void record_utility_entry(Json& workflow, const std::string& sample_name, Json entry) {
  auto utilities = workflow.find("utilities");
  if (utilities == workflow.end()) {
    workflow["utilities"] = Json::object();
    utilities = workflow.find("utilities");
  } else if (!utilities->is_object()) {
    throw velta::ValueError(std::string("The workflow's `utilities` must be a map, not ") +
                            velta::json_kind_name(*utilities) + ".");
  }
  (*utilities)[sample_name] = std::move(entry);
}

Json lhs_result(const std::string& sample_name, int64_t n_samples, Json parameters,
                Json samples) {
  Json result = Json::object();
  velta::append_member(result, "operation", kLhsOperation);
  velta::append_member(result, "sample_name", sample_name);
  velta::append_member(result, "output_file", lhs_output_file(sample_name));
  velta::append_member(result, "n_samples", n_samples);
  velta::append_member(result, "seed", lhs::kSeed);
  velta::append_member(result, "parameter_bounds", std::move(parameters));
  velta::append_member(result, "samples", std::move(samples));
  return result;
}

}  // namespace corvane
