import { lazy, Suspense, useState, type ComponentType, type ReactNode } from 'react';

export interface DeferredPart<P extends object> {
  // Draws the part once its code has loaded (nothing until then).
  Part: ComponentType<P>;
  // Starts loading its code; every later call returns the same promise.
  preload(): Promise<unknown>;
}

// A part of the interface whose code is loaded apart from the start-up script, the first time it is drawn or
// preloaded. Once loaded it is drawn in the same render that first asks for it.
export function deferredPart<P extends object>(load: () => Promise<ComponentType<P>>): DeferredPart<P> {
  let loading: Promise<{ default: ComponentType<P> }> | undefined;
  let loaded: ComponentType<P> | undefined;
  const preload = () =>
    (loading ??= load().then((component) => {
      loaded = component;
      return { default: component };
    }));
  const Lazy = lazy(preload) as unknown as ComponentType<P>;
  function Part(props: P) {
    // Chosen once per mount: switching from the lazy path to the loaded one would mount the part again.
    const [Loaded] = useState(() => loaded);
    if (Loaded) return <Loaded {...props} />;
    return (
      <Suspense fallback={null}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  return { Part, preload };
}

// Draws its children from the first time `open` holds and from then on, so that a dialog's code is loaded when it
// is first opened and the dialog then closes and reopens as if it had always been there.
export function FromFirstOpen({ open, children }: { open: boolean; children: ReactNode }) {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open ? children : null;
}
