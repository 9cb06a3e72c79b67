// Corvane's utility operations, which belong to no agent: LHS sample sets.

#include "corvane/base/lhs.h"
#include "corvane/core/corvane.h"
#include "corvane/utilities/lhs_samples.h"

namespace corvane {

velta::Json Corvane::generate_lhs_samples(const velta::Json& parameter_bounds,
                                          int64_t n_samples) {
  if (n_samples <= 0) throw velta::ValueError("n_samples must be greater than zero.");
  const std::filesystem::path sample_dir = allocate_case_dir(kLhsSamplesCaseName);
  env_.create_directories(sample_dir);
  const std::string sample_name = sample_dir.filename().string();

  // Bounds the sampler rejects leave the empty folder behind: its run id is
  // used up, as with any failed execution.
  auto [parameters, samples] = lhs::generate_lhs_samples(parameter_bounds, n_samples);
  env_.write_file_atomic(sample_dir / kTrainingSamplesFile,
                         lhs_sample_file_text(n_samples, parameters, samples));

  velta::Json workflow = load_workflow();
  record_utility_entry(workflow, sample_name,
                       lhs_utility_entry(velta::iso_utc_stamp(env_.now_utc()), parameter_bounds,
                                         n_samples, lhs_output_file(sample_name)));
  save_workflow(workflow);
  return lhs_result(sample_name, n_samples, std::move(parameters), std::move(samples));
}

}  // namespace corvane
