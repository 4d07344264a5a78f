// A horizontal bar of button slots over a three-part frame picture (left cap, middle pieces,
// right cap). Buttons put into slots follow the frame; the frame can fade in while the cursor is
// over it and enable its buttons only while it is shown.
#pragma once

#include "engine/core/Controls.h"

#include <cstdint>
#include <vector>

struct ButtonSlot {
    std::int32_t offsetX;
    std::int32_t offsetY;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t controlId;
    ControlRecord* control;
};

// Styles.
constexpr std::uint32_t BF_HOVER_FADE = 2;
constexpr std::uint32_t BF_ENABLE_WHEN_SHOWN = 4;
// Links of parts and buttons to the frame entity.
constexpr std::uint32_t BF_LINK = 0x1806F;

class BUTTONFRAME : public ControlBase {
public:
    void Release() override;
    std::uint32_t OnMessage(EventRecord* event) override;
    virtual void BuildFrame();
    virtual void LayoutFrame();
    virtual std::int32_t LayoutButtons();
    virtual ControlRecord* OnButton(std::int32_t slot, ControlRecord* control);
    virtual ControlRecord* OffButton(std::int32_t slot);

    std::uint32_t Init(std::int32_t count, ImageFrameList* frames, std::uint32_t style);
    void AddStyle(std::uint32_t bits) { m_dwStyle |= bits; }
    std::uint32_t SetEvent(std::uint32_t slot, std::uint32_t code, std::uint32_t target);
    ControlRecord* GetButton(std::int32_t slot);
    // Controls that no longer fit a smaller count: deleted with mode 1, else left outside the
    // frame and handed back in surplus when it is given.
    std::int32_t SetButtonCount(std::int32_t count, ImageFrameList* frames, std::uint32_t mode,
                                std::vector<ControlRecord*>* surplus = nullptr);
    std::int32_t GetWidth() const;
    std::int32_t GetHeight() const;
    Entity* GetFrameEntity() const;
    std::int32_t GetButtonCount() const { return m_nCount; }
    ButtonSlot* Slot(std::int32_t i) {
        return (i >= 0 && i < m_nCount) ? &m_slots[static_cast<std::size_t>(i)] : nullptr;
    }
    bool IsHovered() const { return m_dwHovered != 0; }

private:
    void Fade(bool in);
    void EnableButtons(bool enable);
    bool CursorInside(const MouseState* state) const;
    Entity* Part(std::size_t i) const;

    std::uint32_t m_dwFrameId = 0;  // the frame entity, by id
    std::int32_t m_nCount = 0;
    std::int32_t m_nPartCount = 0;
    std::vector<ButtonSlot> m_slots;
    std::vector<std::uint32_t> m_parts;  // part entity ids: left cap, right cap, middle pieces
    std::uint32_t m_dwInitialised = 0;
    std::uint32_t m_dwStyle = 0;
    ImageFrameList* m_pFrames = nullptr;
    std::uint32_t m_dwHovered = 0;
};
