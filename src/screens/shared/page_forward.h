#pragma once

// The names that page headers point to, declared once: a page's header includes what it holds
// whole, and this for the pointers.

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace vornix::data {
class ApiException;
class Session;
}

namespace vornix::ui {
class AlertBox;
class BusySpinner;
class LiveData;
class LoadState;
class Segmented;
class SmsScaffold;
}
