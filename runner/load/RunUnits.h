#pragma once

#include "runner/write/WritingMode.h"

class ClientFront;
class InsertPayload;
class TDM_BlobBDE;

// A run through the runner's own writer: as the window's run (the connection and its log, the wait,
// the pace, the stop), but each turn is one commit unit of the mode's rows, measured whole, and no report
// line is written. False when the connection could not be opened.
bool RunUnits(TDM_BlobBDE& module, ClientFront& front, const WritingMode& mode, const InsertPayload& payload);
