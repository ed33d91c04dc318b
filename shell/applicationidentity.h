#pragma once

// Name, version and organisation: they key the settings file and end the window title.
void applyApplicationIdentity();
