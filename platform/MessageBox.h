#pragma once

#include <functional>
#include <string>

// Shows the plain modal message box: the text, one OK button, the application's title as caption.
// Once the application has been asked to terminate it returns at once without showing anything.
void ShowMessage(const std::string& text);
// The same with the error icon, for a failure that nothing else reported.
void ShowErrorMessage(const std::string& text);

// Makes both hand their texts to handler instead of showing a box: a program without a window
// reports them its own way. An empty function restores the box; a test's recorder comes first.
void SetMessageHandler(std::function<void(const std::string&)> handler);

// Makes ShowMessage hand its texts to recorder instead of showing a box; an empty function restores
// the real box.
void SetMessageBoxRecorderForTesting(std::function<void(const std::string&)> recorder);
