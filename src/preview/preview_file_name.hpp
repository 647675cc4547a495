#pragma once

#include <string>

#include "model/requests/preview_processing_request.hpp"

namespace velloquin::preview {

// The plan part of a preview's name: with an analysis that has an entry for the frame's index (the first
// such entry), "<crop x>_<crop y>_<crop width>_<crop height>_<translation x>_<translation y>_<algorithm
// version>" from the analysis's sharedCrop, that entry's translation and the analysis's algorithmVersion;
// otherwise "none". Formed whether or not bounds are enabled.
std::string preview_plan_part(const model::PreviewProcessingRequest& request);

// The cached preview's file name, which holds every input that changes the picture:
//
//   preview_v<version>_r<sourceRevision>_f<index>_<enabled>_<r>_<g>_<b>_<tolerance>_<edgeSoftness>
//   _<spillSuppression>_b<enabled>_<alphaThreshold>_<sharedTrim>_<padding>_<plan part>.png
//
// with the algorithm version 1, flags as 1 or 0 and numbers in plain decimal (negative ones with their
// minus sign), for example preview_v1_r3_f0_1_0_255_0_40_20_128_b1_16_1_4_8_8_24_24_-2_0_1.png.
std::string preview_file_name(const model::PreviewProcessingRequest& request);

}  // namespace velloquin::preview
