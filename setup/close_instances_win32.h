// The closing of running product instances, so that their files can be
// replaced.
#pragma once

// Sends WM_DESTROY to each window of the product's class until none is left,
// at most kCloseAttempts times. Returns the number of messages sent.
constexpr int kCloseAttempts = 50;
int CloseRunningInstances();
