// The worker pool that identifications share: made by the first
// identification of a population large enough to split, with as many
// threads as the IdentifyThreads setting asks (one per processor when it
// is not set), and kept until the module is unloaded: its unload hook stops
// it, joining its threads before the module's code goes. At process exit a
// pool still kept is stopped the same way.
#pragma once

#include <memory>

#include "common/sync/worker_pool.h"

namespace torven::veinprovider {

// The pool, made on first use; null when it cannot be made (the caller
// then works alone). The caller keeps its share while it runs jobs, so a
// stop meanwhile joins the threads only once that job is done.
std::shared_ptr<sync::WorkerPool> IdentifyPool();
void StopIdentifyPool();

}  // namespace torven::veinprovider
