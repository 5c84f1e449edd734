// Combo boxes as a screen reader reads them: named by their label. On Linux Qt names a combo box by
// its current choice and leaves the label to a relation it finds only among the box's siblings, so a
// pane's "Duration format" read as "Human (e.g. 83 min)". This names it by its accessible name, else
// its buddy label's text, and says the choice as its value and description. Main thread.
#pragma once

namespace kavro::LabelledComboBoxAccessible {

// Once per process, before the first combo box is read.
void install();

} // namespace kavro::LabelledComboBoxAccessible
