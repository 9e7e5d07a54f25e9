#include "frame/panels/MainGame.h"

// The recorder comes with the replay files; until they are wired in no recorder is made.
void CMainGame::CreateReplayRecorder() {}
