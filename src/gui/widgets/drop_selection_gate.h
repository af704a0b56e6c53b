#pragma once
// Implemented by a widget that hosts a DropZone and must be able to refuse
// new selections for a while (e.g. while its workflow runs). A host without
// it allows every selection.
namespace tessivo::gui {

class DropSelectionGate {
public:
    virtual ~DropSelectionGate() = default;
    virtual bool accepts_drop_selection() const = 0;
};

}  // namespace tessivo::gui
