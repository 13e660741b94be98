// Fixed texts and settings of the page's own screens.

// Menu text sizes are base × scale: 28.6875 px on the selected row, 21.515625 px elsewhere.
export const textSettings = { base: 36, selectedScale: 0.796875, idleScale: 0.59765625 } as const;
