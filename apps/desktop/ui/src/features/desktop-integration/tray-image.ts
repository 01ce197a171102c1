// The application's mark for the tray, 32 by 32 pixels with transparency: a white arrow onto a line, on the
// green rounded square of the program's icon. PNG, Base64.
export const trayImagePng =
  'iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAABJUlEQVR42mNgGGzAc3WLBBC3A/FlIP4NxP8pxL+hZoHMlCBkeQwQf6aCpbgwyOwYfJb/pxOOwRbsn+nogM8o0QGNn/90xu3IDrhMiuYlVw/+RwcgMRIdcBnZAb8HwAG/kR3wfwAc8H/UAaMOIMoBk85uBRuOjC++eoDhAJAYujqQXoodkLpj+v9vv3/+JxWA9ID0UiUKivct+P/n71+iLQepBemhahpoObaGaAeA1NIkEc44v5Og5SA1NM0F62+dxGk5SI4u2fDw42sYloPE6FYOeK9p/X/l9SO45SA2SIxuDgDhwHWd/x99fA3GIDY5ZlDkABCO2tQPxuTqp9gBlGKiGiSUAmIbJJcHwAGXiWqU0tAB7YOnWT7gHZNB0TUbFJ3TgQAAg5hM6KxZ4lsAAAAASUVORK5CYII=';
