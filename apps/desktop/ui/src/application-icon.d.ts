// Written by the build from the application's SVG icon (vite.config.ts, applicationIcon).
declare module 'virtual:application-icon' {
  // The SVG, as a data URL.
  export const applicationIconUrl: string;
  // The tray's image: the icon at 32 by 32 pixels, PNG, Base64.
  export const trayImagePng: string;
}
