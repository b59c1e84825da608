#pragma once
// The hall's own version, compared with the published one by the login
// dialog and by the updater (which only installs a newer hall).
namespace zanvo {

constexpr float kHallVersion = 1.12f;

}  // namespace zanvo
