// Marks "list-first-paint" in the frame after the download list draws its first row, so that the bench times the
// real list as the user sees it.
export function markFirstRows(): void {
  const observer = new MutationObserver(() => {
    if (!document.querySelector('[data-download-item]')) return;
    observer.disconnect();
    requestAnimationFrame(() => performance.mark('list-first-paint'));
  });
  observer.observe(document.body, { childList: true, subtree: true });
}
