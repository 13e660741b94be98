// The clock on the game screen: host time, with a colon that blinks in phase with the host's
// epoch. The blank separator "`" is an empty glyph as wide as the colon, so nothing shifts.

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

export function clockSeparator(hostNowMs: number, epochMs: number): string {
  const phase = (((hostNowMs - epochMs) % 1000) + 1000) % 1000;
  return phase < 500 ? ":" : "`";
}

// "MM-DD-YYYY HH:mm" in the local time zone, as the clock and the history show a time.
export function localTimeText(ms: number, separator = ":"): string {
  const time = new Date(ms);
  return (
    `${twoDigits(time.getMonth() + 1)}-${twoDigits(time.getDate())}-${time.getFullYear()} ` +
    `${twoDigits(time.getHours())}${separator}${twoDigits(time.getMinutes())}`
  );
}

// The clock's text, with the blinking separator.
export function clockText(hostNowMs: number, epochMs: number): string {
  return localTimeText(hostNowMs, clockSeparator(hostNowMs, epochMs));
}
