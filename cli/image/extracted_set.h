// The set of an image as a folder the library can run on: each IFO and BUP
// file a sparse file of its size holding the sectors the library reads
// (NavigationFiles), each VOB file a sparse file of its size (the library
// only measures VOB files).
#pragma once

#include "folder/video_ts_folder.h"
#include "image/image_files.h"
#include "image/navigation_files.h"
#include "platform/private_folder.h"

namespace ploverdane_cli {

// The folder as scanVideoTsFolder finds it. Throws HostError.
VideoTsFolder extractSet(PrivateFolder& folder, const ImageFiles& files, NavigationFiles& navigation);

} // namespace ploverdane_cli
