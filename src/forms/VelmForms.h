#pragma once
// The four windows of a run, above all of them: their creation in their order, the ties that concern more
// than one window (Ctrl+F, the font name, a second start asking for the windows), and their end.

#include <QString>

// Takes the lock of the data folder for this process, before any window is created. A folder in use by
// another Velm, or a folder that cannot be locked, is told to the user (a second start also brings the running
// one to the front): false then, and the program ends.
bool ClaimDataFolder();
// The folder the claim holds, empty when none was taken (tests that create the windows in their own process): the
// start uses it, so that the folder whose files the windows read and write is the one claimed.
QString ClaimedDataFolder();

// Creates the four windows in their order over the folder of the files (the executable's folder);
// DestroyAllForms closes them and resets every unit's state, so that the next creation is a true start.
void CreateAllForms();
void DestroyAllForms();
