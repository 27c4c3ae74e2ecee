#pragma once
// How the process takes memory from the system.

namespace os {

// Blocks of a megabyte and more (a data file's bytes, a listing's rows) are taken from the system for
// themselves and given back when freed, so that a file read or written again and again does not leave the
// process holding the room of every copy it ever made. Called once at start.
void GiveLargeBlocksBack();

} // namespace os
