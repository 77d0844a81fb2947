#pragma once

#include "run/InsertRecord.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

// The turns of one cell of an experiment: its clients insert only while their cell's block is open,
// blockRows rows each, and then wait, connections open, for the cell's next turn; so that the cells
// take turns in short blocks and the machine's drift touches them all alike.
class BlockGate {
public:
    BlockGate(int clients, int blockRows)
        : clients_(static_cast<std::size_t>(clients)), handedOver_(clients_.size()), blockRows_(blockRows)
    {
    }

    // A client's wait before its insert index (from 0): at a block's first insert, until that block is
    // opened or stop is set; none inside a block.
    void BeforeInsert(int client, int index, const std::atomic<bool>& stop);
    // Whether the insert of that index (from 0) is the first of a block.
    bool StartsBlock(int index) const { return index % blockRows_ == 0; }
    // The client makes no more inserts: its block counts as done.
    void ClientEnded(int client);

    // A client's records of the blocks it made since it last handed them over, given at the next
    // block's gate, so that they can go on while the cell waits for its turn.
    void HandOver(int client, std::vector<InsertRecord> records);
    // The records handed over so far, each client's in order, taken out.
    std::vector<std::vector<InsertRecord>> TakeRecords();

    // For the experiment's scheduler: waits until every client is at the first block's gate or has
    // ended, opens the next block, and waits until every client has made its rows or ended.
    void AwaitReady();
    void RunBlock();
    // Wakes every waiting client, for a stop.
    void Release();

private:
    struct Client {
        // The block that the client waits at, or makes; -1 before it reached the first gate.
        int Block = -1;
        bool Waiting = false;
        bool Ended = false;
    };
    bool AllWaitingOrEnded() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Client> clients_;
    std::vector<std::vector<InsertRecord>> handedOver_;
    const int blockRows_;
    // The blocks opened so far.
    int opened_ = 0;
};
