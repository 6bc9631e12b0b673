#pragma once

// How the items of a run are spread over worker copies.

#include "core/CommandLine.h"

#include <QStringList>

#include <string>
#include <vector>

namespace quorrel {

// Items per worker: itemCount / workers rounded up, with integers. A worker count below 1 is
// taken as 1.
int ItemsPerWorker(int itemCount, int workers);

struct WorkerBatch {
    Role kind = Role::AlbumsWorker;
    std::vector<std::string> items; // Windows-1251
};

// Album and topic items never share a worker: each kind, in order, is cut into batches of
// ItemsPerWorker(all items, workers), the last batch of a kind taking the rest. So one worker
// more than asked for may start (1 album and 5 topics over 2 workers: 1; 3; 2).
std::vector<WorkerBatch> PlanBatches(const std::vector<std::string> &albums, const std::vector<std::string> &topics,
                                     int workers);

// The command-line arguments of the batch's worker: "a" or "t", the items each followed by
// ";", and "error" in diagnostic mode.
QStringList BatchArguments(const WorkerBatch &batch, bool diagnostic);

} // namespace quorrel
