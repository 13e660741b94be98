// Art under "/game/" shown through a CSS mask, so that it takes the element's own colour.
export function setMaskImage(element: HTMLElement, file: string, position?: string): void {
  const url = `url("/game/${file}")`;
  element.style.setProperty("-webkit-mask-image", url);
  element.style.setProperty("mask-image", url);
  if (position !== undefined) {
    element.style.setProperty("-webkit-mask-position", position);
    element.style.setProperty("mask-position", position);
  }
}
