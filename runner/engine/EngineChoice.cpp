/*
 * Writes a choice as text; the system's engine comes out as "3".
 */
#include "runner/engine/EngineChoice.h"

std::string EngineChoice::Text() const
{
    switch (What) {
    case Kind::System: return std::to_string(SystemMajorVersion);
    case Kind::Installed: return std::to_string(Major);
    case Kind::Folder: return Folder;
    }
    return {};
}
