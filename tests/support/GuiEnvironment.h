#pragma once

#include "platform/RuntimeFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// The one QApplication that the widgets of a test program need, created before the first test and
// destroyed after the last. Including this header in one file of a test program is enough.
class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ProvideRuntimeFolder();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[5] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

inline testing::Environment* const guiEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);
