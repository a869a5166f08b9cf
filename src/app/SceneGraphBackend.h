#pragma once

#include <QString>

// Chooses how the window is drawn, before the first window exists. Where OpenGL is only a
// software rasteriser (llvmpipe and the like, common on virtual machines and remote desktops),
// the scene graph's own software renderer draws the same scene for a fraction of the CPU. An
// explicit QT_QUICK_BACKEND or QSG_RHI_BACKEND is left alone. Returns the OpenGL renderer's
// name when one was found (empty otherwise), for the log.
QString chooseSceneGraphBackend();
