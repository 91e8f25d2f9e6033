// placeholder.cpp: keeps the platform library buildable until its surfaces land.
namespace voxira::platform {}
