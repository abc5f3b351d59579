// The image library's face: the entry points through which the provider's
// capture, template and quality code reach the image routines.
//
//   ExtractVeinPattern      vein_pattern.h      frame -> ternary pattern
//   PackPatternPlanes       pattern_planes.h    pattern -> bit planes
//   UnpackPatternPlanes     pattern_planes.h    bit planes -> pattern
//   CropCentre64            pattern_planes.h    central 64 x 32 cut
//   MeasureAlignedWindows   aligned_windows.h   ten window values of a pair
//   MeasurePatternBalance   pattern_balance.h   three pattern values
//   AdjustLedPowers         led_control.h       LED powers from brightness
//   CheckFingerPresence     led_control.h       finger on the sensor or not
//   CheckStability          stability_checks.h  brightness steady
//   CheckEdgeStability      stability_checks.h  finger edges steady
//   CheckPatternStability   stability_checks.h  vein pattern steady
//   CopyEdgeArrays          vein_pattern.h      edges of the last extraction
//   MatchVeinFeatures       feature_matching.h  mismatch score of two patterns
//
// The template codec (vein_template.h), the score-to-rate table
// (score_fmr_table.h) and the comparison of template records
// (template_comparison.h) sit on the matcher. The placement
// checks (AnalyseOutline, CheckFingerEdges) and the structure class
// (ClassifyPatternStructure) are called by the quality gate and the matcher
// directly.
//
// Every routine is pure integer work on caller-owned buffers; the state that
// lives from call to call (the extraction's edges, the stability tests'
// previous frames, the Hough accumulator) is in objects the caller holds, so
// two sensors can be served at once.
#pragma once

#include "veinprovider/imaging/aligned_windows.h"
#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/finger_border_check.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/led_control.h"
#include "veinprovider/imaging/outline_analysis.h"
#include "veinprovider/imaging/pattern_balance.h"
#include "veinprovider/imaging/pattern_planes.h"
#include "veinprovider/imaging/pattern_structure.h"
#include "veinprovider/imaging/stability_checks.h"
#include "veinprovider/imaging/vein_pattern.h"
