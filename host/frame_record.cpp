// frame_record.cpp: the calls of a session for each ordering, and their export names.
#include "host/frame_record.h"

#include "host/frame.h"

namespace voxira::host {

// Turns an ordering into the calls a session makes for it, in three lists: run once at the start,
// repeated for each frame, and run at the end. Each entry then gives its export name. The ordering
// decides whether a BSP tree is built, which changes both the set-up and the painting step, and
// whether the hidden step is added.
const char *exportName(FrameCall call) {
    switch (call) {
    case FrameCall::CreateBitmapDc: return "voxira_create_bitmap_dc";
    case FrameCall::CreateWindowDc: return "voxira_create_window_dc";
    case FrameCall::BspRoom: return "CBSPROOM";
    case FrameCall::BspNodeRoom: return "CBSPNODEROOM";
    case FrameCall::MakeBspTree: return "CMAKEBSPTREE";
    case FrameCall::InsertBspTree: return "CNMAKEBSPTREE";
    case FrameCall::RotateZyx: return "CROTATEZYX";
    case FrameCall::ViewScale: return "CVIEWSCALE";
    case FrameCall::PolyMaxMin: return "CPOLYMAXMIN";
    case FrameCall::Clipping: return "CCLIPPING";
    case FrameCall::BackFaceLoop: return "CBACKFACELOOP";
    case FrameCall::DepthSort: return "CVIEWPOLYZSORTHEAP";
    case FrameCall::Hidden: return "CHIDDEN";
    case FrameCall::BspWalk: return "CBSPPOLY";
    case FrameCall::ConvertScreen: return "CCONVERTSCREEN";
    case FrameCall::Refresh: return "CVIEWREFRESHC";
    case FrameCall::DestroyDc: return "voxira_destroy_dc";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

FrameCalls frameCallsFor(Order order) {
    using enum FrameCall;
    const bool tree = buildsTree(order);
    FrameCalls c;
    c.setUp = {CreateBitmapDc, CreateWindowDc};
    if (tree) {
        c.setUp.push_back(BspRoom);
        c.setUp.push_back(BspNodeRoom);
        c.setUp.push_back(order == Order::Bsp ? MakeBspTree : InsertBspTree);
    }
    // Turn and zoom, extents, the window and back faces, the painting order, pixel
    // positions and the frame.
    c.frame = {RotateZyx, ViewScale, PolyMaxMin, Clipping, BackFaceLoop};
    // One painting-order call per frame: a tree built in set-up is walked, otherwise the polygons
    // are depth-sorted. That makes eight calls, or nine with Hidden.
    c.frame.push_back(tree ? BspWalk : DepthSort);
    if (order == Order::Hidden) c.frame.push_back(Hidden);
    c.frame.push_back(ConvertScreen);
    c.frame.push_back(Refresh);
    // One for each of the two contexts made in set-up.
    c.tearDown = {DestroyDc, DestroyDc};
    return c;
}

}  // namespace voxira::host
