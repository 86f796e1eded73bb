// The program's entry point: everything happens in the application's main
// function (shell/AppDelegate.h).

#include "shell/AppDelegate.h"

int main(int argc, char** argv) { return zavra::shell::ApplicationMain(argc, argv); }
