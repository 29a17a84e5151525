#pragma once
// The headless UI kit, all of it. Screens of the application are built on these classes; tests
// and the shell drive them with Driver and read them with renderScreen().
//
// Geometry and colour: Rect, Point, Size, EdgeInsets (Geometry.h), Color (Color.h), Font and
//   measureText (Types.h). Results of operations that can fail: Result (ok / message).
// Views (View.h, Controls.h, Pickers.h, TextInput.h, Bars.h, TableView.h, Graphics.h): View,
//   Label, ImageView, ScrollView, ActivityIndicatorView, Button, Switch, SegmentedControl,
//   Slider, DatePicker, PickerView, CalendarMonthView, TextField, TextView, SearchBar, Toolbar,
//   NavigationBar + NavigationItem, BarButtonItem, TabBar + TabBarItem, TableView +
//   TableViewCell (TableViewDataSource, TableViewDelegate), GradientView and custom-drawn views
//   (View::drawRect, drawViewHierarchy, writeViewPng), touches (began / moved / ended) and
//   gesture recognizers. Always std::shared_ptr; delegates are held weakly.
// Screens (ViewController.h, Containers.h): ViewController, TableViewController,
//   NavigationController, TabBarController, SplitViewController, PopoverController,
//   SearchDisplayController.
// Dialogs (Dialogs.h): AlertView, ActionSheet.
// System screens: MailComposeViewController, MessageComposeViewController (MailCompose.h),
//   ImagePickerController (ImagePicker.h), PrintInteractionController (Print.h).
// The device (Window.h): Screen::main() (phone 320×480, tablet 768×1024, status bar), Window
//   (root view controller, key window, rotation, first responder, keyboard, pop-overs, dialogs).
// Driving and reading (Driver.h, Render.h). Weak target-action binding: bindWeak (BindWeak.h).
//
// A screen, start to end:
//
//   class HistoryScreen : public TableViewController { ... };   // views made in loadView/viewDidLoad
//   auto window = Window::create();
//   auto nav = NavigationController::withRoot(std::make_shared<HistoryScreen>());
//   window->setRootViewController(nav);
//   window->makeKeyAndVisible();
//   nav->pushViewController(detail, true);                       // "did" calls 0.35 s later
//   presenter->presentModalViewController(composer, true);        // dismiss:
//   ...->dismissModalViewControllerAnimated(true) AlertView::make("Warning", "Text", delegate, "OK")->show(); Driver d;
//   d.tap("Edit");  d.selectRow("URL");  d.dismissAlert("OK"); std::cout << renderScreen();
//   RunLoop::main().advance(1.0);                                 // virtual clock: finish animations
#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Bars.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/PlaceHolderTextView.h"
#include "platform/ui/Print.h"
#include "platform/ui/Render.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Types.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
