// Fixed texts and settings of the page's own screens, from the built-in content.
import { pageTexts } from "./builtin-content";

// Menu text sizes are base × scale: 28.6875 px on the selected row, 21.515625 px elsewhere.
export const textSettings = pageTexts.text;
