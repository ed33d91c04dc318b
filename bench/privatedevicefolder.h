#pragma once

// Gives the calling process (a child about to exec the program under test) a /dev of its
// own: a private mount namespace with a tmpfs over /dev that holds a typical desktop's 100
// device nodes, 27 of them serial ports, and loop devices up to nodeCount nodes in all. The
// machine's /dev stays as it is. Needs root. Returns false, with errno set, when a step fails.
bool enterPrivateDeviceFolder(int nodeCount);

// How many nodes the typical private /dev holds, and how many of them are serial ports.
int privateDeviceNodeCount();
int privateSerialPortCount();
