/*
 * Builds, resets, frees and compares the settings record. Reset and equality expand the
 * KX_PROCESSING_GROUPS table, so a group added there is handled according to its reset and
 * equality columns without a change here. Construction and reset both end in applyResetValues,
 * which lays the values that go beyond the group defaults on top.
 */
#include "kxengine/params/processingsettings.h"

namespace kxengine {

const std::string noColorManagementOutputName = "No ICM: sRGB output";

ProcessingSettings currentSettings;

// The members already hold their group defaults, so a full reset here would
// build every group twice; only what the reset does beyond the defaults is
// left to do.
ProcessingSettings::ProcessingSettings()
{
    applyResetValues();
}

void ProcessingSettings::resetToDefaults()
{
#define KX_RESET_GROUP_ResetToDefault(Type, member) member = Type();
#define KX_RESET_GROUP_KeptOnReset(Type, member)
#define KX_RESET_GROUP(Type, member, FIELDS, reset, equality) KX_RESET_GROUP_##reset(Type, member)
    KX_PROCESSING_GROUPS(KX_RESET_GROUP)
#undef KX_RESET_GROUP
#undef KX_RESET_GROUP_KeptOnReset
#undef KX_RESET_GROUP_ResetToDefault
    applyResetValues();
}

// In a reset this must run after the groups are reassigned: postResizeSharpening is a
// ResetToDefault group, so fresh defaults would overwrite these values.
void ProcessingSettings::applyResetValues()
{
    reservedGroup.Number1 = -1;
    reservedGroup.Number2 = 0;
    reservedGroup.Flag = false;

    postResizeSharpening.Contrast = 15.0;
    postResizeSharpening.Method = "rld";
    postResizeSharpening.DeconvAmount = 100;
    postResizeSharpening.DeconvRadius = 0.45;
    postResizeSharpening.DeconvIterations = 100;
    postResizeSharpening.DeconvDamping = 0;
}

ProcessingSettings* ProcessingSettings::create()
{
    return new ProcessingSettings();
}

void ProcessingSettings::destroy(ProcessingSettings* settings)
{
    delete settings;
}

void ProcessingSettings::destroy(ProcessingSettings** settings)
{
    if (settings) {
        delete *settings;
        *settings = nullptr;
    }
}

bool ProcessingSettings::operator==(const ProcessingSettings& other) const
{
#define KX_COMPARE_GROUP_Compared(member) &&member == other.member
#define KX_COMPARE_GROUP_NotCompared(member)
#define KX_COMPARE_GROUP(Type, member, FIELDS, reset, equality) KX_COMPARE_GROUP_##equality(member)
    // Starts from true because each compared group adds "&& member == other.member"; evaluation
    // stops at the first difference.
    return true KX_PROCESSING_GROUPS(KX_COMPARE_GROUP);
#undef KX_COMPARE_GROUP
#undef KX_COMPARE_GROUP_NotCompared
#undef KX_COMPARE_GROUP_Compared
}

} // namespace kxengine
