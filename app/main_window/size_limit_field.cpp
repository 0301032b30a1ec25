/*
 * Shows and edits the batch's size limit without keeping a copy of it. The number shown comes from
 * a SizeLimitInput built on demand from the batch's bytes and the remembered unit; an edit changes
 * such a temporary and writes its bytes back to the batch. The unit is the one thing remembered
 * here, and job changes reported by the batch set or drop it.
 */
#include "app/main_window/size_limit_field.h"

namespace vandrel {

SizeLimitField::SizeLimitField(ToolBatch& batch) : batch_(batch) {
    jobChanged();
    observer_ = batch_.observe([this](ToolBatch::Property property) {
        if (property == ToolBatch::Property::job) jobChanged();
    });
}

bool SizeLimitField::isShown() const { return batch_.compressSettings().mode == CompressSettings::Mode::fitUnder; }

SizeLimitInput::Unit SizeLimitField::unit() const { return input().unit(); }

double SizeLimitField::value() const { return input().value(); }

int SizeLimitField::decimals() const { return input().decimals(); }

std::optional<std::string> SizeLimitField::problem() const { return batch_.compressSettings().problem(); }

void SizeLimitField::type(std::optional<double> value) {
    SizeLimitInput edited = input();
    if (value && edited.setValue(*value)) setLimit(edited.bytes());
}

void SizeLimitField::chooseUnit(SizeLimitInput::Unit unit) {
    SizeLimitInput edited = input();
    if (edited.unit() == unit || !edited.setUnit(unit)) return;
    // Set before the limit is written, because the write can report a job change, and whoever
    // reads the field then needs the new unit with the new bytes.
    unit_ = unit;
    setLimit(edited.bytes());
}

void SizeLimitField::chooseLimit(std::int64_t bytes) {
    unit_ = SizeLimitInput(bytes).unit();
    setLimit(bytes);
}

SizeLimitInput SizeLimitField::input() const {
    const std::int64_t bytes = batch_.compressSettings().limitBytes;
    // With kilobytes remembered, 5000000 bytes reads as 5000; without a unit SizeLimitInput picks
    // one from the bytes.
    return unit_ ? SizeLimitInput(bytes, *unit_) : SizeLimitInput(bytes);
}

void SizeLimitField::setLimit(std::int64_t bytes) {
    auto settings = batch_.compressSettings();
    settings.limitBytes = bytes;
    batch_.setCompressSettings(settings);
}

// The unit is taken when the field comes on screen and forgotten when it goes.
void SizeLimitField::jobChanged() {
    if (!isShown()) {
        unit_.reset();
    } else if (!unit_) {
        unit_ = SizeLimitInput(batch_.compressSettings().limitBytes).unit();
    }
}

}  // namespace vandrel
