#pragma once

#include <string_view>

#include "platform/directory_handle.hpp"
#include "platform/io_result.hpp"

// The folders of a managed workspace that commands write into, list, prune or remove ("frames",
// "thumbnails", "processed-previews") are opened once, from the open workspace, and worked
// through that handle. Nothing along the way follows a link: a link put in the place of one,
// to a folder outside the root or anywhere else, is refused, so nothing is written, listed or
// deleted through it.
namespace velloquin::workspace {

// The folder `name` of the open workspace, made first when nothing stands there. A link there is
// refused, and so is anything else that is no folder (both ENOTDIR: the open asks for a folder
// and follows no link).
platform::IoResult<platform::DirectoryHandle> open_workspace_folder(
    const platform::DirectoryHandle& workspace, std::string_view name);

}  // namespace velloquin::workspace
