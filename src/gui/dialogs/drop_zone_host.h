#pragma once
// Implemented by a page that holds the drop zone a hint dialog sends the
// user back to.
namespace tessivo::gui {

class DropZone;

class DropZoneHost {
public:
    virtual ~DropZoneHost() = default;
    // The page's drop zone, or none.
    virtual DropZone* drop_zone() const = 0;
};

}  // namespace tessivo::gui
