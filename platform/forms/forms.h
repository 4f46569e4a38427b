#pragma once
// The form-and-control class library, all of it.

#include "platform/forms/application.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/forms/input_query.h"
#include "platform/forms/list_box.h"
#include "platform/forms/memo.h"
#include "platform/forms/menu.h"
#include "platform/forms/open_dialog.h"
#include "platform/forms/options_file.h"
#include "platform/forms/port_watch.h"
#include "platform/forms/save_dialog.h"
#include "platform/forms/std_controls.h"
#include "platform/forms/timer.h"
#include "platform/forms/types.h"
