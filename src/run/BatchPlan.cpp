/*
 * Splits a run's album and topic items into worker batches and builds a batch's worker command
 * line. ItemsPerWorker sets one batch size from the total item count. PlanBatches cuts the albums
 * and then the topics with that size, so no batch mixes kinds. BatchArguments converts each
 * Windows-1251 item to QString before WorkerArguments builds the arguments.
 */
#include "run/BatchPlan.h"

#include "text/Cp1251.h"

#include <algorithm>

namespace quorrel {

int ItemsPerWorker(int itemCount, int workers) {
    if (workers < 1)
        workers = 1;
    if (itemCount <= 0)
        return 0;
    const int quotient = itemCount / workers;
    // Division rounded up without adding to the count: 7 items over 3 workers gives quotient 2,
    // and 3*2 = 6 < 7, so 3.
    return workers * quotient < itemCount ? quotient + 1 : quotient;
}

namespace {

void cutIntoBatches(Role kind, const std::vector<std::string> &items, int perWorker,
                    std::vector<WorkerBatch> &batches) {
    for (std::size_t first = 0; first < items.size(); first += static_cast<std::size_t>(perWorker)) {
        WorkerBatch batch;
        batch.kind = kind;
        const std::size_t end = std::min(items.size(), first + static_cast<std::size_t>(perWorker));
        batch.items.assign(items.begin() + static_cast<std::ptrdiff_t>(first),
                           items.begin() + static_cast<std::ptrdiff_t>(end));
        batches.push_back(std::move(batch));
    }
}

} // namespace

std::vector<WorkerBatch> PlanBatches(const std::vector<std::string> &albums, const std::vector<std::string> &topics,
                                     int workers) {
    std::vector<WorkerBatch> batches;
    const int perWorker = ItemsPerWorker(static_cast<int>(albums.size() + topics.size()), workers);
    // No items means no batches, and it keeps cutIntoBatches from looping with a step of zero.
    if (perWorker == 0)
        return batches;
    cutIntoBatches(Role::AlbumsWorker, albums, perWorker, batches);
    cutIntoBatches(Role::TopicsWorker, topics, perWorker, batches);
    return batches;
}

QStringList BatchArguments(const WorkerBatch &batch, bool diagnostic) {
    QStringList items;
    for (const std::string &item : batch.items)
        items << FromCp1251(item);
    return WorkerArguments(batch.kind, items, diagnostic);
}

} // namespace quorrel
