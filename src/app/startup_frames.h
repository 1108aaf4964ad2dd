#pragma once

class VarnoApp;

// Logs, on "varno.startup", when the first frame of the splash and of each login and home
// screen the root shows is painted. Nothing is watched unless that category is enabled.
void traceScreenFrames(VarnoApp& root);
