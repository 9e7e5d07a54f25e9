#pragma once
// The game's own main window and scene for its application.

class CGameApp;

// CreateMainWindow then makes a CMainFrame and CreateScene a CGameScene.
void UseGameClasses(CGameApp& app);
