#pragma once
// Every persisted type of the booth in one include.

#include "RezarCore/FrameCanvas.h"
#include "RezarCore/ModelsBeauty.h"
#include "RezarCore/ModelsColorPreset.h"
#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsEventSettings.h"
#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/ModelsPaper.h"
#include "RezarCore/ModelsSession.h"
#include "RezarCore/ModelsTemplate.h"
#include "RezarCore/StripPairLayout.h"
#include "RezarCore/WelcomeCanvas.h"
