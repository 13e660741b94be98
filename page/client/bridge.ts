// The webview bridge: the one module that knows how the page talks to the native side.
//
// Commands go out as the JSON text of {cmd, args} through the "bridge" script message handler,
// whose promise resolves with the compact JSON text of the result or rejects with an Error
// carrying the native side's plain text. Events come in through
// window.__vanteloBridge.dispatch(name, payload), which the native side evaluates in the page.

export type EventHandler = (payload: unknown) => void;

// What the rest of the page needs of the bridge; tests hand the client a fake of this shape.
export interface Bridge {
  present(): boolean;
  // Resolves with the parsed result; rejects with the native side's text (a string).
  invoke<T = unknown>(cmd: string, args?: object): Promise<T>;
  // Registers a handler for a native event; the returned function removes it again.
  listen(event: string, handler: EventHandler): () => void;
}

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

interface BridgeWindow {
  webkit?: { messageHandlers?: { bridge?: MessageHandler } };
  __vanteloBridge?: { dispatch(name: string, payload: unknown): void };
}

const handlers = new Map<string, Set<EventHandler>>();

function host(): BridgeWindow | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as BridgeWindow);
}

function messageHandler(): MessageHandler | undefined {
  return host()?.webkit?.messageHandlers?.bridge;
}

// The text form of a rejection, so that callers see the native text unchanged.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function present(): boolean {
  return messageHandler() !== undefined;
}

export async function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const handler = messageHandler();
  if (!handler) throw "The desktop bridge is not available.";
  let reply: unknown;
  try {
    reply = await handler.postMessage(JSON.stringify({ cmd, args }));
  } catch (error) {
    throw errorText(error);
  }
  if (typeof reply !== "string") throw `Unexpected reply to ${cmd}.`;
  try {
    return JSON.parse(reply) as T;
  } catch {
    throw `Unreadable reply to ${cmd}.`;
  }
}

export function listen(event: string, handler: EventHandler): () => void {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler);
  return () => {
    handlers.get(event)?.delete(handler);
  };
}

// Delivers a native event to every handler; one failing handler does not keep the event from
// the others, and the first failure is raised afterwards so the native side sees it.
export function dispatch(name: string, payload: unknown): void {
  const set = handlers.get(name);
  if (!set) return;
  let failure: { error: unknown } | undefined;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (error) {
      failure ??= { error };
    }
  }
  if (failure) throw failure.error;
}

export const bridge: Bridge = { present, invoke, listen };

const target = host();
if (target) {
  Object.defineProperty(target, "__vanteloBridge", {
    value: Object.freeze({ dispatch }),
    writable: false,
    configurable: false,
  });
}
