// What the orchestrator remembers of the workflow document it wrote last, so
// that the next recording need not parse it again when nobody changed it.
// (Filled in with the workflow recording.)

#ifndef CORVANE_WORKFLOW_WORKFLOW_CACHE_H_
#define CORVANE_WORKFLOW_WORKFLOW_CACHE_H_

namespace corvane {

class WorkflowCache {};

}  // namespace corvane

#endif  // CORVANE_WORKFLOW_WORKFLOW_CACHE_H_
