#pragma once
// The folder of the bundle's resources (Brand/, CrAdapter/, models, the simulated camera's
// pictures): $TAZU_RESOURCES when set, else "Resources" beside the executable.

#include <QString>

QString resourcesDirectory();
