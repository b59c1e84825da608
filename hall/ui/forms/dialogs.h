#pragma once
// The dialogs created at start-up with the main window.
#include <QDialog>

#include "friend_request_dialog.h"
#include "invite_dialog.h"
#include "profile_dialog.h"
#include "result_dialog.h"
#include "setup_dialog.h"
