#pragma once

#include "platform/MessageBox.h"

#include <string>
#include <vector>

// Collects the texts of the message boxes shown while it lives, in place of showing them.
class MessageRecorder {
public:
    MessageRecorder()
    {
        SetMessageBoxRecorderForTesting([this](const std::string& text) { texts_.push_back(text); });
    }
    ~MessageRecorder() { SetMessageBoxRecorderForTesting({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }
    void Clear() { texts_.clear(); }

private:
    std::vector<std::string> texts_;
};
