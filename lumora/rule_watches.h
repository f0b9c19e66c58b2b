#pragma once

class KeepAwakeController;
class KeepAwakeRules;

// Makes the watches that follow the user's `rules` (the programs running, a full-screen window,
// the battery), keeps them set as the rules change, and hands them to `controller`, which
// decides from what they see. The watches live as long as the rules.
void watchRules(KeepAwakeRules &rules, KeepAwakeController &controller);
